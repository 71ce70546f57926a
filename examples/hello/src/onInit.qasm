# Runs once at launch: greet, then start the run script.
v r
v hello s "你好, hello from the game core"
v main s "script/hello/main.qns"
o trace r hello
o runScript r main
