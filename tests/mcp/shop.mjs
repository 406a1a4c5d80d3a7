// The bundled local shop for the SDK tests: started on a free loopback
// port, and a home whose configuration points at it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const TARVO = process.env.TARVO_BINARY;
export const DEMO = { email: 'demo@lumendra.test', password: 'demo12345' };

// The shop process and the base URL it printed; `args` go to tarvo-shop.
export async function startShop(args = []) {
  const shop = spawn(process.env.TARVO_SHOP_BINARY, ['--port', '0', '--quiet', ...args],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: shop.stdout });
  const [baseUrl] = await Promise.race([
    new Promise((resolve) => lines.once('line', (line) => resolve([line]))),
    new Promise((_, reject) => setTimeout(() => reject(new Error('the shop printed no base URL')), 10000)),
  ]);
  assert.match(baseUrl, /^http:\/\/127\.0\.0\.1:\d+\//, 'a loopback shop');
  return { shop, baseUrl };
}

// A fresh home whose configuration points at `baseUrl`, signed out.
export function homeFor(baseUrl) {
  const home = mkdtempSync(join(tmpdir(), 'tarvo-mcp-sdk-'));
  mkdirSync(join(home, '.tarvo'));
  writeFileSync(join(home, '.tarvo/config.json'), JSON.stringify({ base_url: baseUrl, token: '' }));
  return home;
}

export function envFor(home) {
  return { HOME: home, PATH: process.env.PATH, LANG: 'C.UTF-8' };
}
