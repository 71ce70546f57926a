# The run script: sums 1..100 in a loop (over several frames' budgets when n
# is large), packs the result with a text into a buffer and reads both back.
v s n 0
v i n 1
v n n 100
v zero n 0
v c
v r
v b
v x
v t
v line
v label s "sum of 1..100 = "
v note s "packed and read back: 文字"
o += s i @loop
o ++ i i
o <= c i n
o if_goto r c loop
o bufCreate b
o pack b b s note
o bufSetPos r b zero
o bufReadDouble x b
o bufReadUint32String t b
o + line label x
o trace r line
o trace r t
