// Follows the map page of the graphical program over the web engine's
// remote debugging port: waits for the Input page's image to show, zooms
// it in twice, then prints every STEP seconds how many of its tiles are
// drawn, until SECONDS have passed.
// Usage: node --experimental-websocket map_fill.mjs PORT SECONDS STEP
const [port, seconds, step] = process.argv.slice(2).map(Number);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function pages() {
  try {
    const response = await fetch(`http://127.0.0.1:${port}/json`);
    return (await response.json()).filter((page) => page.url === 'qrc:/HTML/mapcomponent.html');
  } catch {
    return [];
  }
}

function session(address) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(address);
    let next = 0;
    const waiting = new Map();
    socket.onmessage = (message) => {
      const answer = JSON.parse(message.data);
      if (waiting.has(answer.id)) waiting.get(answer.id)(answer);
    };
    socket.onerror = reject;
    socket.onopen = () =>
      resolve({
        evaluate: (expression) =>
          new Promise((done) => {
            const id = ++next;
            waiting.set(id, (answer) => done(answer.result && answer.result.result ? answer.result.result.value : null));
            socket.send(JSON.stringify({id, method: 'Runtime.evaluate', params: {expression, returnByValue: true}}));
          }),
        close: () => socket.close(),
      });
  });
}

// The tiles of the image in a state (1 loading, 2 drawn) in its layer's
// cache; -1 while no image shows.
const tilesIn = (state) => `(() => {
  const layer = window.velmoraMap && velmoraMap.state.sourceLayer;
  const renderer = layer && layer.getRenderer();
  const cache = renderer && renderer.tileCache_;
  return cache ? cache.getValues().filter((tile) => tile.getState() === ${state}).length : -1;
})()`;
const drawnTiles = tilesIn(2);

// The page whose map shows an image, once it does.
async function imagePage() {
  for (let tries = 0; tries < 600; ++tries) {
    for (const page of await pages()) {
      const open = await session(page.webSocketDebuggerUrl).catch(() => null);
      if (!open) continue;
      if ((await open.evaluate(drawnTiles)) >= 0) return open;
      open.close();
    }
    await sleep(200);
  }
  throw new Error('no map page shows an image');
}

const page = await imagePage();
await page.evaluate('(() => { const view = velmoraMap.state.map.getView(); view.setZoom(view.getZoom() + 2); })()');
const start = Date.now();
for (let at = step; at <= seconds; at += step) {
  await sleep(start + at * 1000 - Date.now());
  console.log(`${at} s: ${await page.evaluate(drawnTiles)} tiles drawn, ${await page.evaluate(tilesIn(1))} loading`);
}
page.close();
