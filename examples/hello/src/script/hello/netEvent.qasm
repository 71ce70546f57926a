# Event script of client 1. Its input is a record of three uint32 values:
# client, event (0 closed, 1 start result, 2 message data) and argument.
# Messages both ways are a uint32 body length at offset 0, then the body;
# pack writes a text in just that form (the body ends with a zero byte).
v rec
v id
v ev
v arg
v r
v c
v h
v m
v b
v len
v total
v body
v line
v zero n 0
v one n 1
v two n 2
v four n 4
v hello s "你好, echo server"
v okText s "connected to the echo server"
v failText s "could not connect to the echo server (start failed); carrying on without it"
v closedText s "connection to the echo server closed"
v sentText s "sent: "
v echoText s "echoed: "
o in rec
o bufReadUint32 id rec
o bufReadUint32 ev rec
o bufReadUint32 arg rec
o == c ev two
o if_goto r c message
o == c ev one
o if_goto r c started
o trace r closedText
o end r
# Event 1: connected, so send one message; or the start failed.
o == c arg zero @started
o if_goto r c failed
o trace r okText
o bufCreate b
o pack r b hello
o clientSend r id b
o + line sentText hello
o trace r line
o end r
o trace r failText @failed
o end r
# Event 2: take one message if the window holds all of it; otherwise pop
# nothing and wait for more bytes.
o < c arg four @message
o if_goto r c wait
o clientGetRecvData h id zero four
o bufReadUint32 len h
o + total len four
o > c total arg
o if_goto r c wait
o clientGetRecvData m id zero total
o bufReadUint32String body m
o + line echoText body
o trace r line
o clientPopRecvData r id total
o end r @wait
