# A process that traces every message another process sends it; it ends
# after the third. pRecv on an empty queue ends its turn, so it polls once
# a frame.
v r
v b
v from
v got
v idle
v text
v line
v n n 0
v three n 3
v more
v prefix s "listener got: "
o bufCreate b
o pRecv got from b @poll
o ! idle got
o if_goto r idle poll
o bufReadUint32String text b
o + line prefix text
o trace r line
o ++ n n
o < more n three
o if_goto r more poll
