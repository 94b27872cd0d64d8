#pragma once
// The window in the listener's language.

// Reads the locale the environment names and loads the catalogs for it: the
// window's texts through wxTranslations, the engine's status texts through
// gettext, both from localeFolder(). Under the C locale, or a language
// without a catalog, every text stays English. GUI thread, once the toolkit
// runs and before the window is built.
void startWindowTranslations();
