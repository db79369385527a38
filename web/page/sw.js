// Keeps the whole page folder for play without the network: on install it
// stores every file of this build in a cache named after the build, serves
// from that cache first, and on activation drops the caches of older
// builds. web/build.sh writes the build's name (a hash of its files) and
// the list of files into the copy it ships; this source's are placeholders.
'use strict';

const BUILD = 'unbuilt';
const FILES = [];
const CACHE = 'vortexroll-' + BUILD;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(['./', ...FILES])).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('vortexroll-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
