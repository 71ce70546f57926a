# A process that squares two numbers with a script function, called once
# with exec and once by its handle variable's name (which takes a frame),
# and sends each result as a text message to the process whose handle it
# was started with; then a last message, and it ends.
v r
v in
v to
v sq
v sqUrl s "script/hello/square.qns"
v args
v back
v y
v seven n 7
v nine n 9
v text
v b
v byExec s "exec: 7 squared = "
v byName s "by name: 9 squared = "
v bye s "bye"
o bufGetScriptData in
o bufReadHandle to in
o func sq sqUrl
o bufCreate b
o bufCreate args
o bufWriteDouble r args seven
o bufCreate back
o exec r sq args back
o bufReadDouble y back
o + text byExec y
o bufWriteUint32String r b text
o pSend r to b
o sq r nine
o << back back sq
o bufReadDouble y back
o + text byName y
o bufClear r b
o bufWriteUint32String r b text
o pSend r to b
o bufClear r b
o bufWriteUint32String r b bye
o pSend r to b
