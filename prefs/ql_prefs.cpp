// placeholder, replaced by the preferences module
