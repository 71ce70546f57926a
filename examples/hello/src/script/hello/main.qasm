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
# An item table read from data/items.xml into a dictionary of rows keyed by
# id; then one field of one row, and every row's name in key order.
v xml
v items
v it
v row
v empty
v itemName
v dataPath s "data/items.xml"
v idField s "id"
v nameField s "name"
v itemId n 1002
v itemLabel s "item 1002: "
v rowLabel s "  row "
o xmlCreateFromFile xml dataPath
o dictCreateFromXml items xml idField
o dictGet itemName items itemId nameField
o + line itemLabel itemName
o trace r line
o dictIt it
o dictBegin r items it
o dictItEmpty empty it @rows
o if_goto r empty rowsDone
o dictItVal row it
o dictGet itemName row nameField
o + line rowLabel itemName
o trace r line
o dictNext r it
o goto r rows
o dictSize r items @rowsDone
# Then a path on a 100 x 100 pixel map of 5 x 5 cells, around a wall in the
# middle column: one trace line per corner of the path.
v size n 100
v cells n 5
v cell n 20
v wallX n 40
v wallH n 60
v fromX n 10
v fromY n 10
v toX n 90
v toY n 10
v path
v found
v count
v k n 0
v more
v px
v py
v foundLabel s "path found: "
v stepLabel s "  step "
v comma s ","
o mapCreate r size size cells cells
o mapLockRect r wallX zero zero zero cell wallH
o arrCreate path
o mapSearch found path fromX fromY toX toY zero zero cell cell zero
o + line foundLabel found
o trace r line
o arrSize count path
o < more k count @walk
o ! more more
o if_goto r more done
o arrGet px path k
o ++ k k
o arrGet py path k
o ++ k k
o + line stepLabel px
o + line line comma
o + line line py
o trace r line
o goto r walk
o end r @done
