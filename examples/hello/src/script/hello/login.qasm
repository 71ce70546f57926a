# A process started by onInit: logs in to the form server of
# tools/form_server.py with a POST, then asks for the profile with a GET. The
# cookie the login answer set goes back with the second request. Without a
# server the first request fails and the game carries on.
v r
v ok
v data
v fields
v none
v zero s "0"
v loginUrl s "http://127.0.0.1:9124/login"
v profileUrl s "http://127.0.0.1:9124/profile"
v post s "post"
v get s "get"
v nameKey s "name"
v name s "hero"
v loginText s "login: "
v profileText s "profile: "
v failText s "could not reach the form server; carrying on without it"
v line
o arrCreate fields
o arrSet r fields nameKey name
o submitForm ok loginUrl fields post data
o == r ok zero
o if_goto r r failed
o + line loginText data
o trace r line
o arrCreate none
o submitForm ok profileUrl none get data
o + line profileText data
o trace r line
o end r
o trace r failText @failed
