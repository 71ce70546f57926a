# A request script queued by onInit: creates client 1 for the echo server of
# tools/echo_server.py and starts it. What happens next arrives as events in
# netEvent.qns; without a server the start fails and the game carries on.
v r
v id n 1
v url s "script/hello/netEvent.qns"
v host s "127.0.0.1"
v port n 9123
v size n 4096
v note s "connecting to the echo server at 127.0.0.1:9123"
o trace r note
o clientCreate r id url host port size
o clientStart r id
