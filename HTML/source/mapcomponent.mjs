// The script of the embedded map page (mapcomponent.html). It draws what the
// program's QML sends over the web channel object "mapComponent": a tile set
// on any tile grid (pixel space, EPSG:4326, Web Mercator or a GeoPackage's
// own system), a vector tile set with its style, the selected basemap, or
// the footprints of a task's inputs. Tiles load by <img> and XHR from the
// "gdal" scheme; documents arrive as objects, never fetched by address.
// On the input page it reports clicks, pointer moves and the Control key to
// the channel object "inputPage". A layer the page stops showing gives its
// tile loads back at once: the map has a few loads in all, and a file that
// stopped answering must not hold the next layer's tiles. A tile of the
// image shown whose load failed because its file stopped answering is
// asked again once the file answers.
import Map from 'ol/Map.js';
import TileState from 'ol/TileState.js';
import View from 'ol/View.js';
import Feature from 'ol/Feature.js';
import Polygon from 'ol/geom/Polygon.js';
import TileLayer from 'ol/layer/Tile.js';
import VectorLayer from 'ol/layer/Vector.js';
import VectorTileLayer from 'ol/layer/VectorTile.js';
import MVT from 'ol/format/MVT.js';
import VectorSource from 'ol/source/Vector.js';
import VectorTileSource, {defaultLoadFunction} from 'ol/source/VectorTile.js';
import {defaultTileLoadFunction} from 'ol/source/TileImage.js';
import XYZ from 'ol/source/XYZ.js';
import TileGrid from 'ol/tilegrid/TileGrid.js';
import Projection from 'ol/proj/Projection.js';
import {get as getProjection, transformExtent} from 'ol/proj.js';
import {Fill, Stroke, Style} from 'ol/style.js';
import {applyBackground, applyStyle} from 'ol-mapbox-style';

const WEBFONTS = 'qrc:/HTML/webfonts.css';
const SPRITE_INDEX = 'qrc:/Assets/Application/Viewer/sprite.json';
const SPRITE_IMAGE = 'qrc:/Assets/Application/Viewer/sprite.png';
const BASEMAP_PROJECTIONS = ['EPSG:3857', 'EPSG:4326'];

const state = {
  bridge: null,
  inputPage: null,
  map: null,
  sourceLayer: null,
  basemapLayer: null,
  basemapUrl: null,
  footprints: null,
  hoveredUid: '',
  controlDown: false,
};

function request(url, responseType) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.responseType = responseType;
    xhr.onload = () =>
      xhr.status === 0 || (xhr.status >= 200 && xhr.status < 300)
        ? resolve(xhr.response)
        : reject(new Error(url + ': ' + xhr.status));
    xhr.onerror = () => reject(new Error(url + ': failed'));
    xhr.send();
  });
}

// Text of a file or service shown on the page goes in as text, never markup.
function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => '&#' + c.charCodeAt(0) + ';');
}

// The sprite of the program's resources, read by XHR and handed to the style
// as responses: ol-mapbox-style would fetch() it, which qrc: refuses.
function spriteRequest(url, resourceType) {
  if (resourceType === 'Sprite') {
    return request(SPRITE_INDEX, 'text').then(
      (text) => new Response(text, {status: 200, headers: {'Content-Type': 'application/json'}}),
    );
  }
  if (resourceType === 'SpriteImage') {
    return request(SPRITE_IMAGE, 'blob').then((blob) => new Response(blob, {status: 200}));
  }
  return url;
}

function projectionOf(command) {
  if (BASEMAP_PROJECTIONS.includes(command.projection)) {
    return getProjection(command.projection);
  }
  const pixels = command.projection === 'PIXELS';
  return new Projection({
    code: pixels ? 'PIXELS' : command.projection,
    units: pixels ? 'pixels' : 'm',
    extent: command.extent,
  });
}

function fitExtentOf(command, projection) {
  const bounds = command.bounds;
  if (bounds && BASEMAP_PROJECTIONS.includes(projection.getCode()) && bounds[2] > bounds[0] && bounds[3] > bounds[1]) {
    return transformExtent(bounds, 'EPSG:4326', projection);
  }
  return command.mapExtent || command.extent;
}

// How long a layer waits before it asks whether the file of its tiles that
// failed answers again: doubled up to the longest while it does not.
const FIRST_LOOK_MS = 500;
const LONGEST_LOOK_MS = 4000;

// The loads of a layer's tiles: those loading, how many failed, and
// whether the layer was let go. A layer let go starts no load any more: the
// map still holds some of its tiles queued, and would start them as soon
// as places free. With `askAgain`, the tiles whose load failed while the
// program said their file's reads were held wait to be asked again
// (`waiting`, looked at after `lookMs` by the timer `look`), and those that
// loaded when asked again (`askedAgain`) are counted, as are the failed
// loads the program has answered for (`judged`).
function tileLoadsOf(load, askAgain = false) {
  const loads = {loading: new Set(), failed: 0, released: false, askAgain, judged: 0};
  Object.assign(loads, {waiting: new Set(), look: null, lookMs: FIRST_LOOK_MS, askedAgain: new Set(), loadedAgain: 0});
  loads.load = (tile, url) => {
    if (loads.released) tile.setState(TileState.ERROR);
    else load(tile, url);
  };
  return loads;
}

// Asks the program whether the shown image's file has stopped answering;
// `answer` gets false when it cannot tell.
function askReadsHeld(answer) {
  if (state.bridge && typeof state.bridge.readsHeld === 'function') state.bridge.readsHeld((held) => answer(!!held));
  else answer(false);
}

// A tile that failed loads again: a picture's load starts afresh from its
// error; a vector tile's from idle.
function loadAgain(tile) {
  if (tile.disposed || tile.getState() !== TileState.ERROR) return false;
  if (typeof tile.getImage !== 'function') tile.setState(TileState.IDLE);
  tile.load();
  return true;
}

// While tiles wait for their file, the layer looks again and again, ever
// less often, whether it answers; once it does, they are all asked again
// (a file that stopped answering fails them at once).
function lookAgainLater(loads) {
  if (loads.look || loads.released || !loads.waiting.size) return;
  loads.look = setTimeout(() => {
    loads.look = null;
    askReadsHeld((held) => {
      if (loads.released) return;
      if (held) {
        loads.lookMs = Math.min(2 * loads.lookMs, LONGEST_LOOK_MS);
        lookAgainLater(loads);
        return;
      }
      loads.lookMs = FIRST_LOOK_MS;
      const tiles = [...loads.waiting];
      loads.waiting.clear();
      for (const tile of tiles) if (loadAgain(tile)) loads.askedAgain.add(tile);
    });
  }, loads.lookMs);
}

// A failed load waits for its file only when the program says the file's
// reads are held: a missing or unreadable tile is not asked again.
function failedLoad(loads, tile) {
  loads.askedAgain.delete(tile);
  if (!loads.askAgain || loads.released) return;
  askReadsHeld((held) => {
    ++loads.judged;
    if (!held || loads.released) return;
    loads.waiting.add(tile);
    lookAgainLater(loads);
  });
}

// Keeps the loads with the layer, counted from its source's events.
function trackLoads(layer, loads) {
  const source = layer.getSource();
  source.on('tileloadstart', (event) => loads.loading.add(event.tile));
  source.on('tileloadend', (event) => {
    loads.loading.delete(event.tile);
    if (loads.askedAgain.delete(event.tile)) ++loads.loadedAgain;
  });
  source.on('tileloaderror', (event) => {
    loads.loading.delete(event.tile);
    ++loads.failed;
    failedLoad(loads, event.tile);
  });
  layer.set('loads', loads);
  return layer;
}

// A layer no longer shown lets its loads go at once: a picture's request is
// cancelled (the program then never reads its tile), and every load counts
// as failed, which frees its place among the map's loads. None of its
// tiles is asked again.
function releaseLoads(layer) {
  const loads = layer && layer.get('loads');
  if (!loads) return;
  loads.released = true;
  clearTimeout(loads.look);
  loads.waiting.clear();
  for (const tile of [...loads.loading]) {
    if (tile.getState() !== TileState.LOADING) continue;
    const image = typeof tile.getImage === 'function' ? tile.getImage() : null;
    if (image instanceof HTMLImageElement) image.src = '';
    tile.setState(TileState.ERROR);
  }
  loads.loading.clear();
}

// The loads of the image shown, for checks of the page: the tiles loading,
// the loads that failed and those of them the program answered for, the
// tiles waiting for their file and those that loaded when asked again.
function tileLoads() {
  const loads = state.sourceLayer && state.sourceLayer.get('loads');
  if (!loads) return {loading: 0, failed: 0, judged: 0, waiting: 0, loadedAgain: 0};
  const loading = [...loads.loading].filter((tile) => tile.getState() === TileState.LOADING).length;
  const {failed, judged, loadedAgain} = loads;
  return {loading, failed, judged, waiting: loads.waiting.size, loadedAgain};
}

// A layer of tiles whose loads it keeps; with `askAgain`, those that failed
// while their file stopped answering are asked again once it answers.
function tileLayerOf(Layer, Source, options, load, layerOptions = {}, askAgain = false) {
  const loads = tileLoadsOf(load, askAgain);
  return trackLoads(new Layer({...layerOptions, source: new Source({...options, tileLoadFunction: loads.load})}), loads);
}

function sourceLayerOf(command, projection) {
  const tileGrid = new TileGrid({
    extent: command.extent,
    origin: [command.extent[0], command.extent[3]],
    resolutions: command.resolutions,
    tileSize: command.tileSize,
    minZoom: command.minZoom,
  });
  if (!command.vector) {
    const options = {url: command.tiles, projection, tileGrid, interpolate: command.projection !== 'PIXELS'};
    return tileLayerOf(TileLayer, XYZ, options, defaultTileLoadFunction, {}, true);
  }
  const vectorOptions = {format: new MVT(), url: command.tiles, projection, tileGrid};
  const layer = tileLayerOf(VectorTileLayer, VectorTileSource, vectorOptions, defaultLoadFunction, {declutter: true},
    true);
  if (command.style) {
    const styleOptions = {
      updateSource: false,
      webfonts: WEBFONTS,
      resolutions: command.resolutions,
      transformRequest: spriteRequest,
    };
    applyBackground(layer, command.style, styleOptions);
    applyStyle(layer, command.style, styleOptions).catch((error) => console.error('style: ' + error.message));
  }
  return layer;
}

function viewOf(projection, resolutions) {
  if (!resolutions) {
    return new View({projection, center: [0, 0], zoom: 1});
  }
  const finest = resolutions[resolutions.length - 1];
  return new View({projection, resolutions: resolutions.concat([finest / 2, finest / 4]), center: [0, 0], zoom: 0});
}

function layers() {
  const list = [];
  if (state.basemapLayer) list.push(state.basemapLayer);
  if (state.sourceLayer) list.push(state.sourceLayer);
  if (state.footprints) list.push(state.footprints);
  state.map.setLayers(list);
}

function showSource(command) {
  releaseLoads(state.sourceLayer);
  state.sourceLayer = null;
  if (!command) {
    state.map.setView(viewOf(getProjection('EPSG:3857')));
    loadBasemap(state.basemapUrl);
    return;
  }
  const projection = projectionOf(command);
  state.sourceLayer = sourceLayerOf(command, projection);
  const view = viewOf(projection, BASEMAP_PROJECTIONS.includes(projection.getCode()) ? null : command.resolutions);
  state.map.setView(view);
  view.fit(fitExtentOf(command, projection), {size: state.map.getSize(), padding: [20, 20, 20, 20]});
  loadBasemap(state.basemapUrl);
}

// The basemap: its TileJSON from its own address, its tiles by <img>.
function loadBasemap(url) {
  releaseLoads(state.basemapLayer);
  state.basemapUrl = url;
  state.basemapLayer = null;
  layers();
  const projection = state.map.getView().getProjection().getCode();
  if (!url || !BASEMAP_PROJECTIONS.includes(projection)) {
    return;
  }
  request(url, 'json')
    .then((tileJSON) => {
      if (state.basemapUrl !== url || !tileJSON || !Array.isArray(tileJSON.tiles) || !tileJSON.tiles.length) {
        return;
      }
      state.basemapLayer = tileLayerOf(TileLayer, XYZ, {
        url: String(tileJSON.tiles[0]),
        tileSize: 512,
        maxZoom: Number.isInteger(tileJSON.maxzoom) ? tileJSON.maxzoom : 22,
        attributions: tileJSON.attribution ? escapeHtml(tileJSON.attribution) : undefined,
      }, defaultTileLoadFunction);
      layers();
    })
    .catch((error) => console.error('basemap: ' + error.message));
}

const footprintStyles = {
  plain: new Style({fill: new Fill({color: 'rgba(69, 123, 157, 0.15)'}), stroke: new Stroke({color: '#457b9d', width: 1.5})}),
  hovered: new Style({fill: new Fill({color: 'rgba(69, 123, 157, 0.3)'}), stroke: new Stroke({color: '#1d3557', width: 2})}),
  selected: new Style({fill: new Fill({color: 'rgba(230, 57, 70, 0.25)'}), stroke: new Stroke({color: '#e63946', width: 2.5})}),
};

function footprintStyle(feature) {
  if (feature.get('selected')) return footprintStyles.selected;
  return feature.getId() === state.hoveredUid ? footprintStyles.hovered : footprintStyles.plain;
}

function showFootprintMap() {
  state.footprints = new VectorLayer({source: new VectorSource(), style: footprintStyle});
  state.map.on('singleclick', (event) => clickAt(event.pixel, event.originalEvent.ctrlKey));
  state.map.on('pointermove', (event) => {
    if (!event.dragging) moveAt(event.pixel);
  });
  document.addEventListener('keydown', (event) => controlKey(event.key === 'Control' || state.controlDown));
  document.addEventListener('keyup', (event) => controlKey(event.key === 'Control' ? false : state.controlDown));
  window.addEventListener('blur', () => controlKey(false));
  layers();
}

function showFootprints(command) {
  if (!state.footprints) showFootprintMap();
  const source = state.footprints.getSource();
  source.clear();
  for (const item of command.items) {
    const ring = Array.isArray(item.polygon[0][0]) ? item.polygon[0] : item.polygon;
    const feature = new Feature({geometry: new Polygon([ring]), selected: !!item.selected});
    feature.setId(item.uid);
    source.addFeature(feature);
  }
  if (command.fit) {
    state.map.getView().fit(command.fit, {size: state.map.getSize(), padding: [30, 30, 30, 30], maxZoom: 18});
  }
}

function footprintAt(pixel) {
  const feature = state.map.forEachFeatureAtPixel(pixel, (found) => found, {
    layerFilter: (layer) => layer === state.footprints,
  });
  return feature ? String(feature.getId()) : '';
}

function controlKey(down) {
  if (down === state.controlDown) return;
  state.controlDown = down;
  if (state.inputPage) state.inputPage.onControlKey(down);
}

// A click on the footprint map: the footprint under it is selected (Control
// toggles it); none there clears the selection.
function clickAt(pixel, ctrlKey) {
  if (!state.inputPage) return;
  controlKey(!!ctrlKey);
  const uid = footprintAt(pixel);
  if (uid) state.inputPage.onFeatureClick(uid);
  else state.inputPage.onNoFeatureFound();
}

function moveAt(pixel) {
  const uid = footprintAt(pixel);
  if (uid === state.hoveredUid) return;
  state.hoveredUid = uid;
  state.footprints.changed();
  if (state.inputPage) state.inputPage.onVectorMove(uid);
}

// The pixel at the middle of a footprint's box, for checks of the page.
function footprintPixel(uid) {
  const feature = state.footprints && state.footprints.getSource().getFeatureById(uid);
  if (!feature) return null;
  const extent = feature.getGeometry().getExtent();
  return state.map.getPixelFromCoordinate([(extent[0] + extent[2]) / 2, (extent[1] + extent[3]) / 2]);
}

const commands = {
  source: showSource,
  basemap: loadBasemap,
  footprints: showFootprints,
  footprintMap: () => {
    if (!state.footprints) showFootprintMap();
  },
};

function onCommand(name, payload) {
  const handler = commands[name];
  if (!handler) return;
  try {
    handler(JSON.parse(payload));
  } catch (error) {
    console.error(name + ': ' + error.message);
  }
}

function start() {
  state.map = new Map({target: 'map', layers: [], view: viewOf(getProjection('EPSG:3857'))});
  window.velmoraMap = {state, clickAt, footprintPixel, tileLoads};
  new QWebChannel(qt.webChannelTransport, (channel) => {
    state.bridge = channel.objects.mapComponent;
    state.inputPage = channel.objects.inputPage || null;
    state.bridge.command.connect(onCommand);
    state.bridge.pageReady();
  });
}

window.addEventListener('load', start);
