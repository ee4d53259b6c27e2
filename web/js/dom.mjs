// Small helpers of the page's views.

// The type of the data that a drag of a program or a place carries.
export const DRAG_TYPE = 'application/x-fxbank';

// A span of class cls holding text.
export function span(cls, text) {
  const s = document.createElement('span');
  s.className = cls;
  s.textContent = text;
  return s;
}

// text into a live region, announced even when it says the same again.
export function announce(region, text) {
  region.textContent = '';
  region.textContent = text;
}
