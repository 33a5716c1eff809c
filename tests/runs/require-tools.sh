# Sourced by the run checks: a check whose tools are missing is skipped (CTest's skip code 77),
# never failed.
#   . "$(dirname "$0")/require-tools.sh"; require_tools Xvfb xdotool
require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}
