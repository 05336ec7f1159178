# Sourced by the sanitizer build and the fuzzers: stop at the first error
# with a full stack, and leave out only the leaks that system libraries make
# (scripts/lsan-suppressions.txt says which and why).
nj_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$nj_root/scripts/lsan-suppressions.txt:print_suppressions=0"
unset nj_root
