#pragma once
// The visual georeferencer from the guided geolocation dialog of an input
// without georeference: once the dialog shows, VISUAL GEOREFERENCER; the
// page's title once the page has its data ("georeferencer: init:NAME"); SAVE
// AND CLOSE once the page enables it and has autosaved; back on the Input page, RESTORE of the
// saved work in the input's geolocation dialog. True once that dialog closed.

class PageDriver;

bool runVisualGeoreferencer(PageDriver& pages);
