// placeholder, replaced by the diff engine
