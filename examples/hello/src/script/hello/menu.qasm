# The menu key's request script: starts the guided step (tutorial.qasm) in a
# process of its own, since a request script waiting for the tap would hold
# back every request queued after it (the back key among them). One step at
# a time: the global "tutorial" is set while one runs.
v r
v busy
v key s "tutorial"
v one n 1
v url s "script/hello/tutorial.qns"
v p
o gExist busy key
o if_goto r busy running
o gSet r key one
o pCreate p url
o end r
v already s "tutorial: already running"
o trace r already @running
