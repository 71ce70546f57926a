# The back key's request script: says goodbye and quits.
v r
v bye s "back key: goodbye"
o trace r bye
o quitGame r
