libgame update signature 1
version=1.2
purpose=pack:../x
ed25519=zz
