#pragma once

#include <QString>

namespace kestrow {

/// The person at the terminal, as the audit trail names them after "cli:": the one sudo names,
/// else the account that runs this program.
QString unixUser();

/// Run as root on the display's folder, the users file, the wire register and the wire log made
/// there go to the folder's owner: files the display cannot open would lock it out of its own data.
/// program names the tool in the console line of a file it cannot hand over.
void giveToFolderOwner(const QString &folder, const char *program);

} // namespace kestrow
