#!/bin/sh
# Regenerates the committed Unicode tables of src/foundation/text from /usr/share/unicode (package
# unicode-data; UCD_DIR selects another folder). The build itself does not need the data files.
set -eu
here=$(dirname "$0")
python3 "$here/gen_case_folding.py"
python3 "$here/gen_case_mapping.py"
python3 "$here/gen_char_info.py"
