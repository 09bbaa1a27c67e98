// placeholder, replaced by start-up
