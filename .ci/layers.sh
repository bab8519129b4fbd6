#!/usr/bin/env bash
# The layers of src/, lowest first: a folder may include only its own headers
# and those of the folders it builds on.  Fails on any include that points up
# (or sideways), naming the file and the line.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders it may include besides itself
declare -A may=(
    [base]=""
    [platform]="base"
    [real]="base"
    [input]="base real"
    [search]="base real input"
    [output]="base real input search"
    [run]="base platform real input search output"
    [predict]="base platform real input search output run"
    [check]="base platform real input search output run predict"
    [replay]="base platform real input search output run predict"
    [fix]="base platform real input search output run predict check"
    [cli]="base platform real input search output run predict check replay fix"
)

# Inside a folder with an order of its own, the files in ranks, lowest
# first: a file may include the headers of lower ranks only, so files of one
# rank never include each other.  A file is named by its stem (answer for
# answer.h and answer.cpp).
declare -A check_rank=(
    [finding]=0
    [options]=1 [label]=1 [route_bounds]=1 [network_read]=1
    [sentences]=2 [trace]=2 [windowed_pass]=2
    [reading]=3 [answer]=3 [best_route]=3
    [picture]=4
    [explanation]=5
    [check]=6
)

bad=0

# The include of check/$2 by the file $1 (of check/), on line $3.
check_order() {
    local file=$1 target=$2 line=$3
    local from to
    from=$(basename "$file" | sed -E 's/\.(h|cpp)$//')
    to=$(basename "$target" | sed -E 's/\.h$//')
    if [ -z "${check_rank[$from]+set}" ]; then
        return  # told once for the file
    fi
    if [ -z "${check_rank[$to]+set}" ]; then
        echo "layers: $file:$line: includes $target, which has no place in the order of check/"
        bad=1
        return
    fi
    if [ "$from" != "$to" ] && [ "${check_rank[$to]}" -ge "${check_rank[$from]}" ]; then
        echo "layers: $file:$line: includes $target, which is not below check/$from"
        bad=1
    fi
}

for file in $(find src -name '*.h' -o -name '*.cpp' | sort); do
    folder=$(echo "$file" | cut -d/ -f2)
    if [ -z "${may[$folder]+set}" ]; then
        echo "layers: $file: folder '$folder' has no place in the layer table"
        bad=1
        continue
    fi
    stem=$(basename "$file" | sed -E 's/\.(h|cpp)$//')
    if [ "$folder" = check ] && [ -z "${check_rank[$stem]+set}" ]; then
        echo "layers: $file: check/$stem has no place in the order of check/"
        bad=1
    fi
    while IFS=: read -r line target; do
        to=${target%%/*}
        if [ "$to" = "$folder" ]; then
            [ "$folder" = check ] && check_order "$file" "$target" "$line"
            continue
        fi
        case " ${may[$folder]} " in
            *" $to "*) ;;
            *)
                echo "layers: $file:$line: $folder/ includes $target, which is not below it"
                bad=1
                ;;
        esac
    done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "(.*)"/\1:\2/')
done
if [ "$bad" -ne 0 ]; then
    exit 1
fi
echo "layers: every include points down, inside check/ as well"
