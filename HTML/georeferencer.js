// Injected into the georeferencer page once its document is ready, after
// qwebchannel.js. Binds the page's window.velmora to the program's
// georeferencer bridge and forwards the program's requests to the page's
// georeference object.
(function () {
    "use strict";

    function pageObject() {
        return window.georeference;
    }

    function bind(bridge) {
        window.velmora = {
            init: function () { bridge.vl_init(); },
            enableSave: function (enable) { bridge.setEnableSave(!!enable); },
            save: function (data) { bridge.vl_save(String(data)); },
            done: function () { bridge.vl_done(); },
            getDefinition: function () { return bridge.srsWkt; },
            openExternal: function (url) { bridge.openExternalLink(String(url)); },
            proxy: function (url) { return url; }
        };

        bridge.gr_init.connect(function (options, data) {
            var page = pageObject();
            if (page && page.init) page.init(options, data);
        });
        bridge.gr_save.connect(function (forced) {
            var page = pageObject();
            if (page && page.save) page.save(forced);
        });
        bridge.gr_close.connect(function () {
            var page = pageObject();
            if (page && page.close) page.close();
        });

        var page = pageObject();
        if (!bridge.loading && page && typeof page.preinit === "function") page.preinit();
    }

    if (typeof QWebChannel === "undefined" || !window.qt || !qt.webChannelTransport) return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var bridge = channel.objects.georeferencer;
        if (bridge) bind(bridge);
    });
})();
