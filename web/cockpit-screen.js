// What the cockpit asks of the device: the screen kept awake while the page is shown (the Wake
// Lock API, where the browser offers it: only to pages of a secure origin, which the loopback
// address is), full screen at the first tap, and the windows gone through by a swipe or the
// arrow keys.

const SWIPE_PX = 60; // sideways, at least twice as far as up or down

export class ScreenKeeper {
  constructor() {
    this.wake = 'wakeLock' in navigator ? 'asking' : 'not offered';
    this.lock = null;
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') this.keepAwake();
    });
    // Full screen needs a gesture of the user: the first tap, or key, asks for it.
    const full = () => {
      if (document.fullscreenElement || !document.fullscreenEnabled) return;
      document.documentElement.requestFullscreen?.({ navigationUI: 'hide' }).catch(() => {});
    };
    document.addEventListener('pointerup', full);
    document.addEventListener('keydown', full);
  }

  // A lock is released by the browser whenever the page is hidden: asked for again when it is shown.
  async keepAwake() {
    if (!('wakeLock' in navigator) || this.lock) return;
    try {
      this.lock = await navigator.wakeLock.request('screen');
      this.wake = 'held';
      this.lock.addEventListener('release', () => {
        this.lock = null;
        this.wake = 'released';
      });
    } catch (err) {
      this.wake = `refused (${err.name})`;
    }
  }
}

// Calls step(+1) or step(-1) for a swipe to the left or the right, and for the arrow keys;
// toggle() for the space bar.
export function listenForSteps(target, { step, toggle }) {
  const downs = new Map(); // pointer id -> where it went down
  target.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'mouse') downs.set(e.pointerId, { x: e.clientX, y: e.clientY });
  });
  const up = (e) => {
    const start = downs.get(e.pointerId);
    downs.delete(e.pointerId);
    if (!start || e.type === 'pointercancel') return;
    const dx = e.clientX - start.x;
    const dy = e.clientY - start.y;
    if (Math.abs(dx) >= SWIPE_PX && Math.abs(dx) >= 2 * Math.abs(dy)) step(dx < 0 ? 1 : -1);
  };
  target.addEventListener('pointerup', up);
  target.addEventListener('pointercancel', up);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowRight' || e.key === 'ArrowDown' || e.key === 'PageDown') step(1);
    else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp' || e.key === 'PageUp') step(-1);
    else if (e.key === ' ') toggle();
    else return;
    e.preventDefault();
  });
}
