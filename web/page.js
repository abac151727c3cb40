// What the game's pages share (index.html, and the test page of the browser tests):
// the emscripten Module with its progress bar, the saved store and the run's end, the
// game's data in packages, and the full-screen button.
//   lpModule({args, files, env, showErrors, packages, voice, prefetch}) returns the Module to
//   define before index.js runs: ARGS the command line, FILES [path, Uint8Array or a promise
//   of one] put in place before main, ENV [name, value] pairs; with showErrors a run that ends
//   with a non-zero status (a bad option, a bad settings file) shows the game's own message on
//   the page. PACKAGES 'start' (the game's page) fetches the start package before main, with
//   the voice in use (VOICE, the address's ?voice=, else the saved choice, the settings file's,
//   the browser's language), and the rest when the game asks (Module.lpPackages); 'all' (the
//   replays) every package before main. PREFETCH false leaves the menu's prefetching out.
(function () {
  'use strict';

  var statusText = document.getElementById('status');
  var fill = document.getElementById('fill');
  var loading = document.getElementById('loading');

  function mkdirs(path) {
    var at = '';
    path.split('/').slice(1, -1).forEach(function (part) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* there already */ }
    });
  }

  // A grown-up's message over the page: a title, the game's own lines, and what to do.
  function showMessage(title, lines, advice) {
    var box = document.getElementById('message');
    if (!box) return;
    box.querySelector('h1').textContent = title;
    var list = box.querySelector('pre');
    list.textContent = lines.join('\n');
    list.classList.toggle('hidden', lines.length === 0);
    box.querySelector('p').textContent = advice;
    box.classList.remove('hidden');
    loading.classList.add('hidden');
  }


  // The game's data in packages (tools/web/make-packages: packages.json lists them and their
  // files), each fetched once and its files written under /data, where the game reads them.
  // The game asks through Module.lpPackages: ready(NAME), fetch(NAME), prefetch([NAME...]),
  // arrivals (how many came).
  var kPrefetchAtOnce = 2;
  function packageLoader(prefetching) {
    var got = {}, written = {}, early = [], queue = [], inFlight = 0, fsReady = false;
    var self = {
      arrivals: 0,
      index: fetch('packages.json', { cache: 'no-cache' }).then(function (r) {
        if (!r.ok) throw new Error('packages.json: ' + r.status);
        return r.json();
      }).then(function (idx) { self.list = idx; return idx; }),
      list: null,
      // A name no package has is ready (the game asks only for what the build has).
      ready: function (name) { return !!written[name] || !!(self.list && !self.list.packages[name]); },
      load: function (name) {
        if (!got[name]) {
          got[name] = self.index.then(function (idx) {
            var p = idx.packages[name];
            if (!p) return null;
            return fetch(p.url).then(function (r) {
              if (!r.ok) throw new Error(p.url + ': ' + r.status);
              return r.arrayBuffer();
            }).then(function (buf) {
              if (fsReady) write(name, p, buf); else early.push([name, p, buf]);
              return name;
            });
          });
          got[name].catch(function (err) {
            console.log('package ' + name + ': could not fetch (' + err + ')');
            delete got[name];  // asked again, it is fetched again
          });
        }
        return got[name];
      },
      fetch: function (name) { if (!written[name]) self.load(name).catch(function () {}); },
      prefetch: function (names) {
        if (!prefetching) return;
        queue = names.filter(function (n) { return !written[n] && !got[n]; });
        pump();
      },
      // Called once the file system is there: what came early is written now.
      filesReady: function () {
        fsReady = true;
        early.splice(0).forEach(function (e) { write(e[0], e[1], e[2]); });
      }
    };
    function write(name, p, buf) {
      p.files.forEach(function (f) {
        mkdirs(f[0]);
        FS.writeFile(f[0], new Uint8Array(buf, f[1], f[2]));
      });
      written[name] = true;
      ++self.arrivals;
      console.log('package ' + name + ': ready (' + p.bytes + ' bytes)');
    }
    function pump() {
      while (inFlight < kPrefetchAtOnce && queue.length) {
        var n = queue.shift();
        if (written[n] || got[n]) continue;
        ++inFlight;
        self.load(n).then(done, done);
      }
    }
    function done() { --inFlight; pump(); }
    return self;
  }

  // The voice the game will speak in, as far as the page can tell before it runs (the game
  // fetches it itself when this guess was wrong): the first of `names` that is a built-in
  // language's code or name, else the browser's language; its package's name, or null.
  function voicePackage(list, names) {
    var voices = list.voices || {};
    for (var i = 0; i < names.length; ++i) {
      var name = names[i];
      if (!name) continue;
      if (name === 'en' || name.toLowerCase() === 'english') return null;
      for (var code in voices) {
        if (name === code || name.toLowerCase() === voices[code].toLowerCase()) return 'voice-' + code;
      }
    }
    var lang = (navigator.language || '').split(/[-_]/)[0].toLowerCase();
    return voices[lang] ? 'voice-' + lang : null;
  }

  function storedVoice() {
    try { return JSON.parse(FS.readFile('/store/Voice.json', { encoding: 'utf8' })).VoiceName; } catch (e) { return null; }
  }

  function configuredVoice(files) {
    var conf = files.filter(function (f) { return /little-puzzles\.conf$/.test(f[0]) && f[1]; })[0];
    if (!conf) return null;
    var m = new TextDecoder().decode(conf[1]).match(/^[ \t]*voice[ \t]*=[ \t]*(.*?)[ \t\r]*$/m);
    return m ? m[1] : null;
  }

  window.lpModule = function (opts) {
    var errors = [];
    var persistAsked = false;
    var packages = packageLoader(opts.prefetch !== false);
    packages.index.then(function (list) {  // begun with the program's download
      (opts.packages === 'all' ? Object.keys(list.packages) : ['start']).forEach(function (n) {
        packages.load(n).catch(function () {});
      });
    }, function () {});
    var Module = {
      lpPackages: packages,
      arguments: opts.args || [],
      canvas: document.getElementById('canvas'),
      print: function (text) { console.log(text); },
      printErr: function (text) {
        console.error(text);
        if (/^little-puzzles: |:\d+: /.test(text) && errors.length < 8) errors.push(text);
      },
      // "Downloading data... (done/total)" while the files load; empty when all is there.
      setStatus: function (text) {
        var m = text.match(/\((\d+(?:\.\d+)?)\/(\d+)\)/);
        if (m) fill.style.width = (100 * parseFloat(m[1]) / parseFloat(m[2])) + '%';
        if (text) statusText.textContent = text.replace(/\(.*\)/, '').replace('...', '') || 'Loading';
        else { fill.style.width = '100%'; loading.classList.add('hidden'); }
      },
      totalDependencies: 0,
      monitorRunDependencies: function (left) {
        this.totalDependencies = Math.max(this.totalDependencies, left);
        if (left) fill.style.width = (100 * (this.totalDependencies - left) / this.totalDependencies) + '%';
      },
      onAbort: function (what) {
        console.error('abort: ' + what);
        showMessage('Something went wrong', [], 'Load the page again. If this stays, tell whoever looks after this page.');
      },
      // The store: /store is kept in the browser's IndexedDB (linked with
      // -lidbfs.js). It is read before main runs; the program calls
      // Module.lpStoreSaved() after writing to it, which copies it back.
      // The page's files go in after the store is read, so they can add to it.
      preRun: [function () {
        (opts.env || []).forEach(function (e) { ENV[e[0]] = e[1]; });
        addRunDependency('store');
        var read = new Promise(function (done) {
          if (typeof IDBFS === 'undefined') return done();
          FS.mkdir('/store');
          FS.mount(IDBFS, {}, '/store');
          FS.syncfs(true, function (err) {
            if (err) console.error('store: could not read the saved store: ' + err);
            done();
          });
        });
        var files = Promise.all((opts.files || []).map(function (f) {
          return Promise.resolve(f[1]).then(function (bytes) { return [f[0], bytes]; });
        }));
        Promise.all([read, files]).then(function (got) {
          got[1].forEach(function (f) { if (f[1]) { mkdirs(f[0]); FS.writeFile(f[0], f[1]); } });
          // The data: the start package (begun with the page) and the voice in use, or all.
          return packages.index.then(function (list) {
            var names = ['start'];
            if (opts.packages === 'all') names = Object.keys(list.packages);
            else {
              var voice = voicePackage(list, [opts.voice, storedVoice(), configuredVoice(got[1])]);
              if (voice) names.push(voice);
            }
            packages.filesReady();
            return Promise.all(names.map(packages.load));
          });
        }).then(function () {
          removeRunDependency('store');
        }, function (err) {
          console.error('page: could not fetch the files it was given: ' + err);
          showMessage('The game could not be loaded', [String(err)], 'Check the connection, then load the page again.');
          console.log('lp: done 1');
        });
      }],
      // The program calls this when a run is over: "lp: done STATUS" once the store is saved.
      lpRunDone: function (status) {
        Module.lpStoreSaved(function () { console.log('lp: done ' + status); });
        if (status !== 0 && opts.showErrors) {
          showMessage('The game cannot start with these settings', errors,
                      'Mend the page\'s address or the settings file beside the page, then load it again.');
        }
      },
      // One copy at a time; `then` (optional) runs once a copy that began after this call ended.
      // Called without `then`, the program has just written a grown-up's choice: the first
      // time, the browser is asked to keep the store rather than clear it when space runs out.
      storeSyncing: false,
      storeDirty: false,
      storeWaiting: [],
      lpStoreSaved: function (then) {
        if (!then && !persistAsked) {
          persistAsked = true;
          if (navigator.storage && navigator.storage.persist) {
            navigator.storage.persisted().then(function (kept) { return kept || navigator.storage.persist(); })
              .then(function (kept) { console.log('store: the browser was asked to keep it (kept: ' + kept + ')'); },
                    function (err) { console.log('store: the browser could not be asked to keep it: ' + err); });
          }
        }
        if (then) Module.storeWaiting.push(then);
        if (typeof IDBFS === 'undefined') { Module.storeWaiting.splice(0).forEach(function (f) { f(); }); return; }
        if (Module.storeSyncing) { Module.storeDirty = true; return; }
        Module.storeSyncing = true;
        var waiting = Module.storeWaiting.splice(0);
        FS.syncfs(false, function (err) {
          Module.storeSyncing = false;
          if (err) console.error('store: could not save: ' + err);
          else if (Module.onStoreSynced) Module.onStoreSynced();
          waiting.forEach(function (f) { f(); });
          if (Module.storeDirty || Module.storeWaiting.length) { Module.storeDirty = false; Module.lpStoreSaved(function () {}); }
        });
      }
    };
    return Module;
  };

  // Fetches URL's bytes; null when the server has no such file (404), an error otherwise.
  window.lpFetchBytes = function (url, optional) {
    return fetch(url, { cache: 'no-cache' }).then(function (r) {
      if (optional && r.status === 404) return null;
      if (!r.ok) throw new Error(url + ': ' + r.status);
      return r.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    });
  };

  // The full-screen button (#full, if the page has one).
  var full = document.getElementById('full');
  if (full) {
    full.addEventListener('click', function () {
      var el = document.documentElement;
      if (document.fullscreenElement) document.exitFullscreen();
      else if (el.requestFullscreen) el.requestFullscreen();
      else if (el.webkitRequestFullscreen) el.webkitRequestFullscreen();
    });
    // In full screen the button goes; the browser's own way out (Escape, a swipe) brings it back.
    document.addEventListener('fullscreenchange', function () {
      full.classList.toggle('hidden', !!document.fullscreenElement);
    });
    if (!document.documentElement.requestFullscreen && !document.documentElement.webkitRequestFullscreen)
      full.classList.add('hidden');
  }

  window.lpShowMessage = showMessage;
  window.onerror = function (msg) { console.error('page error: ' + msg); };
})();
