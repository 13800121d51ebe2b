# The game's texts as shell variables (MENU, STEPS, CRIME, CLASS_QUESTION_0 ...), for shell tests.
#
# Sourced by the shell tests that look at the game's screens; the texts come from write_cases,
# the one place that holds them. Needs python3.
texts_from=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/write_cases
texts_read=0
while IFS= read -r -d '' texts_name && IFS= read -r -d '' texts_value; do
  printf -v "$texts_name" '%s' "$texts_value"
  texts_read=$((texts_read + 1))
done < <("$texts_from" --texts)
if [[ $texts_read -eq 0 ]]; then
  echo "texts.sh: no texts from $texts_from (is python3 installed?)" >&2
  exit 2
fi
unset texts_from texts_read texts_name texts_value
