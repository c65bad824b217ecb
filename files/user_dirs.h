// Where a user's own settings live, by the XDG base directory rules.
#pragma once
#include <string>

namespace lyrovane {

// $XDG_CONFIG_HOME/lyrovane when that is an absolute path, else
// ~/.config/lyrovane, ~ being $HOME when absolute, else the account's home
// from the password database (a service or cron has no HOME). Empty when
// there is no home at all.
std::string user_config_dir();

// True when the directory came from $XDG_CONFIG_HOME (for messages that
// name where a file was found).
bool user_config_dir_from_xdg();

} // namespace lyrovane
