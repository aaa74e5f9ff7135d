[playlist]
File1=..\music\a b.mp3
Title1=A - B
Length1=61
File2=http://radio.example/live
NumberOfEntries=2
