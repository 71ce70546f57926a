# The game goes to the background.
v r
v line s "to the background"
o trace r line
