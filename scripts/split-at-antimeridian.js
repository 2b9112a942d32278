#!/usr/bin/env node
// Makes longitude/latitude GeoJSON safe to rasterise as plain planar shapes.
// Rings that cross the antimeridian jump from about +180 to about -180
// between two vertices; drawn on a flat map such a jump is an edge across the
// whole width, and a polygon with it is filled the whole way round the world.
//
//   split-at-antimeridian.js polygons IN.geojson OUT.geojson
//     Each polygon is cut at the antimeridian into pieces that lie within
//     -180..180; a ring that goes once round a pole (Antarctica) is closed
//     along that pole.
//   split-at-antimeridian.js lines IN.geojson OUT.geojson
//     The rings of the polygons become lines broken at the antimeridian,
//     without the edges that lie on it: the borders between the areas.
'use strict';
const fs = require('fs');

// An edge whose longitudes differ by more than this crosses the antimeridian.
const JUMP = 180;

function hasJump(ring) {
  for (let i = 1; i < ring.length; i++) if (Math.abs(ring[i][0] - ring[i - 1][0]) > JUMP) return true;
  return false;
}

// The ring with longitudes made continuous: after each jump the following
// vertices are moved by a whole turn, so that the ring may leave -180..180.
function unrolled(ring) {
  const out = [[ring[0][0], ring[0][1]]];
  let offset = 0;
  for (let i = 1; i < ring.length; i++) {
    const step = ring[i][0] - ring[i - 1][0];
    if (step > JUMP) offset -= 360;
    else if (step < -JUMP) offset += 360;
    out.push([ring[i][0] + offset, ring[i][1]]);
  }
  return out;
}

// A ring that goes once round a pole ends a whole turn away from where it
// started; it is closed along the pole on the side its latitudes lie.
function closedAroundPole(ring) {
  const first = ring[0];
  const last = ring[ring.length - 1];
  if (Math.abs(last[0] - first[0]) < JUMP) return ring;
  const meanLatitude = ring.reduce((sum, p) => sum + p[1], 0) / ring.length;
  const pole = meanLatitude < 0 ? -90 : 90;
  return ring.concat([[last[0], pole], [first[0], pole], [first[0], first[1]]]);
}

function moved(ring, turns) {
  return turns === 0 ? ring : ring.map(p => [p[0] + 360 * turns, p[1]]);
}

// Sutherland-Hodgman clipping of a closed ring to one side of a meridian.
function clipToSide(ring, x, keepEast) {
  const inside = p => (keepEast ? p[0] >= x : p[0] <= x);
  const out = [];
  for (let i = 0; i + 1 < ring.length; i++) {
    const a = ring[i];
    const b = ring[i + 1];
    if (inside(a)) out.push(a);
    if (inside(a) !== inside(b)) {
      const t = (x - a[0]) / (b[0] - a[0]);
      out.push([x, a[1] + t * (b[1] - a[1])]);
    }
  }
  if (out.length > 0) out.push(out[0]);
  return out;
}

function clipToStrip(ring, west, east) {
  return clipToSide(clipToSide(ring, west, true), east, false);
}

function twiceArea(ring) {
  let sum = 0;
  for (let i = 0; i + 1 < ring.length; i++) sum += ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1];
  return sum;
}

// One polygon (an outer ring and its holes) as polygons within -180..180.
function splitPolygon(rings) {
  if (!rings.some(hasJump)) return [rings];
  const outer = closedAroundPole(unrolled(rings[0]));
  const xs = outer.map(p => p[0]);
  const west = Math.min(...xs);
  const east = Math.max(...xs);
  // Each hole is put within the same turn as the outer ring.
  const holes = rings.slice(1).map(ring => {
    const hole = closedAroundPole(unrolled(ring));
    return moved(hole, -Math.floor((hole[0][0] - west) / 360));
  });
  const pieces = [];
  for (let turn = Math.floor((west + 180) / 360); -180 + 360 * turn < east; turn++) {
    const strip = [-180 + 360 * turn, 180 + 360 * turn];
    const piece = clipToStrip(outer, strip[0], strip[1]);
    if (piece.length < 4 || twiceArea(piece) === 0) continue;
    const polygon = [moved(piece, -turn)];
    for (const hole of holes) {
      const cut = clipToStrip(hole, strip[0], strip[1]);
      if (cut.length >= 4 && twiceArea(cut) !== 0) polygon.push(moved(cut, -turn));
    }
    pieces.push(polygon);
  }
  return pieces;
}

// The lines of one ring, broken where it crosses the antimeridian; edges
// along the antimeridian itself are left out.
function ringLines(ring) {
  const lines = [];
  let line = [ring[0]];
  const end = () => {
    if (line.length > 1) lines.push(line);
  };
  for (let i = 1; i < ring.length; i++) {
    const a = ring[i - 1];
    const b = ring[i];
    if (Math.abs(a[0]) === 180 && a[0] === b[0]) {
      end();
      line = [b];
    } else if (Math.abs(b[0] - a[0]) > JUMP) {
      const side = a[0] > 0 ? 180 : -180;
      const bx = b[0] + (a[0] > 0 ? 360 : -360);
      const y = a[1] + ((side - a[0]) / (bx - a[0])) * (b[1] - a[1]);
      line.push([side, y]);
      end();
      line = [[-side, y], b];
    } else {
      line.push(b);
    }
  }
  end();
  return lines;
}

function polygonsOf(geometry) {
  if (!geometry) return [];
  if (geometry.type === 'Polygon') return [geometry.coordinates];
  if (geometry.type === 'MultiPolygon') return geometry.coordinates;
  return [];
}

function splitFeature(feature, mode) {
  const polygons = polygonsOf(feature.geometry);
  const coordinates =
    mode === 'lines'
      ? polygons.flatMap(rings => rings.flatMap(ringLines))
      : polygons.flatMap(splitPolygon);
  const type = mode === 'lines' ? 'MultiLineString' : 'MultiPolygon';
  return { type: 'Feature', properties: feature.properties || {}, geometry: { type, coordinates } };
}

function main(argv) {
  const [mode, input, output] = argv;
  if ((mode !== 'polygons' && mode !== 'lines') || !input || !output) {
    process.stderr.write('usage: split-at-antimeridian.js polygons|lines IN.geojson OUT.geojson\n');
    return 2;
  }
  const collection = JSON.parse(fs.readFileSync(input, 'utf8'));
  const features = collection.features
    .map(feature => splitFeature(feature, mode))
    .filter(feature => feature.geometry.coordinates.length > 0);
  fs.writeFileSync(output, JSON.stringify({ type: 'FeatureCollection', features }));
  return 0;
}

process.exitCode = main(process.argv.slice(2));
