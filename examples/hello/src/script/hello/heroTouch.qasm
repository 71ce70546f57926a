# A process that puts the hero sprite into its touch nodes. The touch layer
# then sends it a message (without sender) for each touch on the hero: kind 2
# (any node; 1 is an armature), the phase (0 began, 1 moved, 2 ended), the
# hero's tag and the location relative to the touch layer's parent (here the
# game layer). It traces each touch and polls once a frame.
v r
v hero s "#2/#10"
v one n 1
v b
v got
v from
v idle
v kind
v phase
v tag
v x
v y
v line
v label s "hero touched: phase "
v at s " at "
v comma s ","
o nodeSetTouchEvent r hero one
o bufCreate b
o pRecv got from b @poll
o ! idle got
o if_goto r idle poll
o bufReadDouble kind b
o bufReadDouble phase b
o bufReadDouble tag b
o bufReadDouble x b
o bufReadDouble y b
o + line label phase
o + line line at
o + line line x
o + line line comma
o + line line y
o trace r line
o goto r poll
