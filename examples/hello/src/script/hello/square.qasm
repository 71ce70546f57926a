# A script function: hands back the square of the number it is given.
v r
v in
v x
v out
o bufGetScriptData in
o bufReadDouble x in
o *= x x
o bufCreate out
o pack r out x
o return r out
