# Runs once at launch: greet, set the game up and build the stage (its game
# layer drives every frame), start two processes that talk to each other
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
v width n 960
v height n 640
v showAll n 2
v fps n 60
o trace r hello
o initGame r width height showAll fps
o createStage r
o pCreate listener listenerUrl
o bufCreate hb
o bufWriteHandle r hb listener
o pCreate talker talkerUrl no hb
o runScript r main
