# Runs once at launch: greet, start two processes that talk to each other
# (the talker is given the listener's handle), then start the run script.
v r
v hello s "你好, hello from the game core"
v main s "script/hello/main.qns"
v listenerUrl s "script/hello/listener.qns"
v talkerUrl s "script/hello/talker.qns"
v listener
v talker
v hb
v no n 0
o trace r hello
o pCreate listener listenerUrl
o bufCreate hb
o bufWriteHandle r hb listener
o pCreate talker talkerUrl no hb
o runScript r main
