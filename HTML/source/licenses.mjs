// Prints the licence notices of every package that the bundle holds, read
// from esbuild's metafile and the packages' own files. Usage:
//   node licenses.mjs SCRATCH_FOLDER
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';

const scratch = process.argv[2];
const meta = JSON.parse(readFileSync(join(scratch, 'meta.json'), 'utf8'));
const packages = new Set();
for (const input of Object.keys(meta.inputs)) {
  const match = input.match(/node_modules\/((?:@[^/]+\/)?[^/]+)\//);
  if (match) packages.add(match[1]);
}
const out = ['Packages bundled into mapcomponent.js, with their licences.', ''];
for (const name of [...packages].sort()) {
  const folder = join(scratch, 'node_modules', name);
  const info = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  out.push('='.repeat(72), `${name} ${info.version} (${info.license})`, '='.repeat(72));
  const file = readdirSync(folder).find((entry) => /^(licen[cs]e|copying)/i.test(entry));
  out.push(file ? readFileSync(join(folder, file), 'utf8').trim() : `See the ${info.license} licence.`, '');
}
process.stdout.write(out.join('\n') + '\n');
