libgame update signature 1
version=1.2
purpose=pack:../x
list=maybe
ed25519=zz
