# The game is back in the foreground.
v r
v line s "back in the foreground"
o trace r line
