# Where make install notes the directories it created for one DESTDIR and
# PREFIX (cmake/install_dirs.cmake writes it, cmake/uninstall.cmake reads it).
string(MD5 key "${DESTDIR}|${PREFIX}")
set(note "${BUILD}/install-notes/${key}.txt")
