// placeholder, replaced by the drawing surface
