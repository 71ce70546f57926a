# Runs once at launch: greet, set the game up and build the stage (its game
# layer drives every frame) with the main screen: a UI layer from a layout
# file, a world node with sprites, a waving armature and the forest scene, a
# touch layer; bind the start button's touch events to a request script (its
# press plays a click) and the back and menu keys (the menu key starts a
# guided step); start a one-second music loop, a process that gets the
# hero's touches and two processes that talk to each other (the talker is
# given the listener's handle), then start the run script. Before all that,
# ask the game's Java side for a greeting (java/hello/Greeter.java, found on
# qnrun's --classpath; without a Java virtual machine the answer is "").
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
v ui s "##1"
v uiName s "main"
v uiFile s "ui/main.json"
v world s "#2"
v heroTag n 10
v heroImage s "images/hero.png"
v hero s "#2/#10"
v heroX n 300
v heroY n 260
v treeTag n 11
v treeImage s "images/tree.png"
v tree s "#2/#11"
v treeX n 620
v treeY n 300
v forestTag n 12
v aniFile s "ani/hero.json"
v aniName s "hero"
v aniTag n 13
v waver s "#2/#13"
v waverX n 480
v waverY n 200
v actions s "wave,idle"
v forestFile s "scene/forest.json"
v root s ""
v touchTag n 3
v startBtn s "##1/main/startBtn"
v startScript s "script/hello/startBtn.qns"
v startMsg s "start"
v heroTouchUrl s "script/hello/heroTouch.qns"
v heroTouch
v back s "back"
v backScript s "script/hello/back.qns"
v menu s "menu"
v menuScript s "script/hello/menu.qns"
v theme s "sound/theme"
v click s "sound/click"
v loop n 1
v musicVolume n 0.6
o trace r hello
v javaClass s "hello/Greeter"
v javaMethod s "greet"
v javaWho s "hello"
v javaAnswer
v javaLine
v javaSays s "Java says: "
v nothing s ""
v noJava
o javaExec javaAnswer javaClass javaMethod javaWho width
o == noJava javaAnswer nothing
o if_goto r noJava afterJava
o + javaLine javaSays javaAnswer
o trace r javaLine
o initGame r width height showAll fps @afterJava
o createStage r
o lockTouchLayer r no
o createLayer r ui
o loadUI r ui uiName uiFile
o ctrlBind r startScript startBtn startMsg
o createLayer r world
o nodeCreateSprite r world heroTag heroImage
o nodeSetPos r hero heroX heroY
o nodeCreateSprite r world treeTag treeImage
o nodeSetPos r tree treeX treeY
o aniLoad r aniFile
o aniCreate r aniTag world aniName
o aniSetPos r waver waverX waverY
o aniSetAction r waver actions
o loadScene r world forestTag forestFile
o createTouchLayer r root touchTag
o pCreate heroTouch heroTouchUrl
o setKeyCallback r back backScript
o setKeyCallback r menu menuScript
o loadSound r click
o setMusicVolume r musicVolume
o playMusic r theme loop
o pCreate listener listenerUrl
o bufCreate hb
o bufWriteHandle r hb listener
o pCreate talker talkerUrl no hb
o runScript r main
# And talk to the echo server, if one runs (see netEvent.qasm).
v net s "script/hello/net.qns"
o requestScript r net
# And log in to the form server, if one runs (see login.qasm): in a process
# of its own, since a request script waiting for an answer would hold back
# every request queued after it (taps, keys).
v login s "script/hello/login.qns"
v loginProc
o pCreate loginProc login
