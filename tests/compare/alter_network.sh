#!/bin/sh
# A stand-in for network that runs the real program ($NETWORK_REAL) and then
# spoils one part of what it left, for some inputs only, as $ALTER says:
#   none      nothing: the stand-in must compare equal to the program
#   output    the last byte of a network.out that holds a route with a 7 in it
#   status    exit 202 after a stop with 201 (the message stays as it was)
#   stdout    one byte more on standard output after a stop with 202
#   missing   no network.out after the result "0 0"
#   leftover  a file left in the directory after a stop with 205
#   slow      a pause of 5 seconds after a stop with 202 (for a time limit of 1)
"$NETWORK_REAL"
status=$?
case "$ALTER" in
    none) ;;
    output)
        if [ "$status" -eq 0 ] && [ -f network.out ] && grep -q 7 network.out; then
            size=$(wc -c < network.out)
            if [ "$size" -gt 5 ]; then
                printf X | dd of=network.out bs=1 seek=$((size - 1)) conv=notrunc 2>/dev/null
            fi
        fi
        ;;
    status) if [ "$status" -eq 201 ]; then status=202; fi ;;
    stdout) if [ "$status" -eq 202 ]; then printf '.'; fi ;;
    missing)
        if [ "$status" -eq 0 ] && [ "$(wc -c < network.out)" -eq 5 ]; then rm network.out; fi
        ;;
    leftover) if [ "$status" -eq 205 ]; then : > network.bak; fi ;;
    slow) if [ "$status" -eq 202 ]; then sleep 5; fi ;;
    *) echo "alter_network.sh: unknown ALTER \"$ALTER\"" >&2 ;;
esac
exit "$status"
