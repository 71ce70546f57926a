# The start button's request script, bound with ctrlBind: every touch event
# of the button queues it with a buffer holding the event kind (0 began,
# 1 moved, 2 ended, 3 cancelled), the button's tag, then the node URL it was
# bound by, its name and the user message, each as a 32-bit length and the
# bytes with a zero byte. A tap gives two requests: kind 0, then kind 2. The
# press (kind 0) plays the click.
v r
v b
v kind
v tag
v url
v name
v msg
v line
v label s "start button: event "
v open s " ("
v close s ")"
v pressed n 0
v notPressed
v click s "sound/click"
v once n 0
v id
o in b
o bufReadUint32 kind b
o bufReadUint32 tag b
o bufReadUint32String url b
o bufReadUint32String name b
o bufReadUint32String msg b
o + line label kind
o + line line open
o + line line msg
o + line line close
o != notPressed kind pressed
o if_goto r notPressed said
o playSound id click once
o trace r line @said
