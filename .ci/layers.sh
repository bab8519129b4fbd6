#!/usr/bin/env bash
# The layers of src/, lowest first: a folder may include only its own headers
# and those of the folders it builds on.  Fails on any include that points up
# (or sideways), naming the file and the line.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders it may include besides itself.  Each folder is one
# rank: its files include each other freely, and nothing above.
declare -A may=(
    [base]=""
    [platform]="base"
    [real]="base"
    [input]="base real"
    [search]="base real input"
    [output]="base real input search"
    [run]="base platform real input search output"
    [predict]="base platform real input search output run"
    [bestroute]="base platform real input search output run predict"
    [report]="base platform real input search output run predict bestroute"
    [lint]="base platform real input search output run predict bestroute report"
    [explain]="base platform real input search output run predict bestroute report lint"
    [check]="base platform real input search output run predict bestroute report lint explain"
    [replay]="base platform real input search output run predict bestroute report"
    [fix]="base platform real input search output run predict bestroute report lint explain check"
    [render]="base platform real input search output run predict bestroute report lint explain check replay fix"
    [cli]="base platform real input search output run predict bestroute report lint explain check replay fix render"
)

bad=0

for file in $(find src -name '*.h' -o -name '*.cpp' | sort); do
    folder=$(echo "$file" | cut -d/ -f2)
    if [ -z "${may[$folder]+set}" ]; then
        echo "layers: $file: folder '$folder' has no place in the layer table"
        bad=1
        continue
    fi
    while IFS=: read -r line target; do
        to=${target%%/*}
        if [ "$to" = "$folder" ]; then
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
echo "layers: every include points down"
