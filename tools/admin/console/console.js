// The fleet console's script: reloads the fleet table in place and sends a relay's commands.
"use strict";

const RefreshMilliseconds = 10000;
const AnswerLookMilliseconds = 2000;
const AnswerLooks = 45; // 90 seconds: three of the relay's status periods

function refreshFleet(box, state) {
  fetch(box.dataset.refresh, { cache: "no-store" })
    .then((reply) => reply.text().then((html) => ({ ok: reply.ok, html })))
    .then(({ ok, html }) => {
      if (ok) {
        box.innerHTML = html; // the server escapes every database text in this fragment
        state.textContent = "Refreshed " + new Date().toLocaleTimeString() + "; every 10 seconds.";
      } else {
        state.textContent = "The central database cannot be read just now; trying again.";
      }
    })
    .catch(() => { state.textContent = "The console does not answer; trying again."; });
}

function showOutcome(outcome, kind, text) {
  outcome.className = "outcome " + kind;
  outcome.textContent = text;
}

function awaitAnswer(form, outcome, sent, look) {
  const query = new URLSearchParams({
    workstation: form.dataset.workstation, device: form.dataset.device,
    command: sent.command, request: sent.request || "",
  });
  fetch("/answer?" + query.toString(), { cache: "no-store" })
    .then((reply) => reply.json())
    .then((answer) => {
      if (answer.state === "waiting") {
        if (look + 1 >= AnswerLooks) {
          showOutcome(outcome, "failed", "No answer from the relay within 90 seconds.");
        } else {
          setTimeout(() => awaitAnswer(form, outcome, sent, look + 1), AnswerLookMilliseconds);
        }
        return;
      }
      const text = answer.mode + (sent.request ? ": " + answer.recent : "");
      showOutcome(outcome, answer.state === "done" ? "done" : "failed", text);
    })
    .catch(() => showOutcome(outcome, "failed", "The console does not answer."));
}

function sendCommand(event) {
  event.preventDefault();
  const form = event.target;
  const outcome = document.getElementById("command-outcome");
  const body = new URLSearchParams(new FormData(form)); // the hidden fields name the relay
  showOutcome(outcome, "", "Sending...");
  fetch("/command", { method: "POST", body })
    .then((reply) => reply.json())
    .then((sent) => {
      if (sent.outcome !== "sent") {
        showOutcome(outcome, sent.outcome, sent.message);
      } else if (!sent.awaitAnswer) {
        showOutcome(outcome, "done", sent.message);
      } else {
        showOutcome(outcome, "", sent.message);
        awaitAnswer(form, outcome, sent, 0);
      }
    })
    .catch(() => showOutcome(outcome, "failed", "The console does not answer."));
}

document.addEventListener("DOMContentLoaded", () => {
  const box = document.getElementById("fleet-table");
  if (box) {
    const state = document.getElementById("refresh-state");
    setInterval(() => refreshFleet(box, state), RefreshMilliseconds);
  }
  const form = document.getElementById("command");
  if (form) form.addEventListener("submit", sendCommand);
});
