# A file the program never made and nobody expects afterwards.
printf 'left behind\n' > stray.txt
