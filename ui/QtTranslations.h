#pragma once

// Loads Qt's own translation for the tool's interface language (Chinese), so
// what Qt itself writes in the windows (file dialogs, a field's context menu)
// is Chinese too. False when it is not installed (Debian: qt6-translations-l10n);
// Qt then speaks English, and the tool goes on.
bool InstallQtTranslations();
