# The old files a batch case starts from, the same for both builds that a
# comparison runs side by side (quorvex.exe under Wine, a cross build under
# qemu-user, against the native one): none, plain ones, one with an
# end-of-file mark, old bytes above 127, a folder in the way.
#   source old_message_files.sh; old_files DIRECTORY KIND
old_files() {  # directory, kind
  case "$2" in
    "" | none) ;;
    old)
      printf 'old news\r\n' >"$1/1.bbs"
      printf 'older\r\nnews\r\n' >"$1/3.bbs"
      ;;
    mark) printf 'old\r\n\032' >"$1/2.bbs" ;;
    high) printf '\x80\xb0\xdb\xfe\xff\r\n' >"$1/1.bbs" ;;
    folder) mkdir "$1/2.bbs" ;;
    *) echo "FAIL: no old files of kind '$2'" >&2; exit 1 ;;
  esac
}
