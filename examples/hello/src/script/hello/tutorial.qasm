# The guided step, run as a process: the screen is dimmed but for a hole
# round the start button, and the process waits for a tap in that hole.
# Meanwhile every touch goes to the guide, not to the game: a tap on the
# check box changes nothing, and the tap that ends the step does not reach
# the start button's binding. Then the dimming goes.
v r
v n
v key s "tutorial"
v mask s "#20"
v x n 392
v y n 284
v w n 176
v h n 72
v dim n 0
v alpha n 160
v hint s "tutorial: tap the start button"
v done s "tutorial: start button tapped"
o trace r hint
o createLayer r mask
o maskReset r
o maskRect r x y w h
o maskCreate r mask dim dim dim alpha
o guideReset r
o guideRect r x y w h
o guide n
o nodeRemove r mask
o guideReset r
o gRemove r key
o trace r done
