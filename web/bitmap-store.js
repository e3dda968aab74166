// The modules' bitmaps, fetched once for the whole page: drawn in the native build, and their
// sizes known in both (an icon covers the bitmap it shows).

export class BitmapStore {
  constructor() {
    this.loading = new Map(); // "module/id" -> Promise<ImageBitmap|null>
    this.loaded = new Map(); // "module/id" -> ImageBitmap|null, once fetched
  }

  load(module, id) {
    const key = `${module}/${id}`;
    if (!this.loading.has(key)) {
      this.loading.set(key, fetch(`/api/bitmaps/${encodeURIComponent(module)}/${id}.png`)
        .then((r) => (r.ok ? r.blob().then((b) => createImageBitmap(b)) : null))
        .catch(() => null)
        .then((image) => {
          this.loaded.set(key, image);
          return image;
        }));
    }
    return this.loading.get(key);
  }

  image(module, id) {
    return this.loaded.get(`${module}/${id}`) || null;
  }

  size(module, id) {
    const image = this.image(module, id);
    return image ? { w: image.width, h: image.height } : null;
  }

  // A module loaded again may bring other bitmaps: its own are fetched anew.
  forget(module) {
    for (const map of [this.loading, this.loaded]) {
      for (const key of map.keys()) if (key.startsWith(`${module}/`)) map.delete(key);
    }
  }
}
